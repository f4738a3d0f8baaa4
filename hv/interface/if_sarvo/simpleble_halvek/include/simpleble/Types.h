#pragma once
// Value types shared by the Bluetooth LE access layer.

#include <cstdint>
#include <map>
#include <string>

namespace SimpleBLE
{

// Raw bytes that may hold zeros: payloads, data to write, advertised data.
using ByteArray = std::string;
// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", lower case; compared byte for byte.
using BluetoothUUID = std::string;
// "aa:bb:cc:dd:ee:ff", lower case, most significant byte first.
using BluetoothAddress = std::string;

// What one received advertisement said about a device.
struct AdvertisingData
{
    std::string identifier;    // advertised local name, empty when none
    int32_t address_type = 2;  // 0 public, 1 random, 2 unspecified
    BluetoothAddress address;
    bool connectable = false;
    int16_t rssi = 0;           // dBm
    int16_t tx_power = -32768;  // dBm; -32768 when not advertised
    std::map<uint16_t, ByteArray> manufacturer_data;
    std::map<BluetoothUUID, ByteArray> service_data;  // advertised service UUIDs carry empty data
};

}  // namespace SimpleBLE
