#pragma once
// BlueZ's object tree as the BlueZ back-end mirrors it (object path -> interface -> property), and the
// translations from BlueZ's properties to the platform's records: a device's properties become an
// advertisement, a characteristic's flags become property bits. Nothing here talks to D-Bus.

#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/common/Platform.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace SimpleBLE::Bluez
{

// The D-Bus value shapes BlueZ's properties use: booleans, integers of any width, strings and object
// paths, string and path arrays, byte arrays, and the two dictionaries of byte arrays (manufacturer
// data by company, service data by UUID).
using ByteVector = std::vector<uint8_t>;
using PropertyValue = std::variant<bool, int64_t, std::string, std::vector<std::string>, ByteVector,
                                   std::map<uint16_t, ByteVector>, std::map<std::string, ByteVector>>;
using PropertyMap = std::map<std::string, PropertyValue>;
using InterfaceMap = std::map<std::string, PropertyMap>;
using ObjectTree = std::map<std::string, InterfaceMap>;

constexpr const char* kService = "org.bluez";
constexpr const char* kAdapterInterface = "org.bluez.Adapter1";
constexpr const char* kDeviceInterface = "org.bluez.Device1";
constexpr const char* kGattServiceInterface = "org.bluez.GattService1";
constexpr const char* kGattCharacteristicInterface = "org.bluez.GattCharacteristic1";
constexpr const char* kGattDescriptorInterface = "org.bluez.GattDescriptor1";

// Typed reads of one property; nullopt when absent or of another shape.
std::optional<bool> GetBool(const PropertyMap& properties, const std::string& name);
std::optional<int64_t> GetInt(const PropertyMap& properties, const std::string& name);
std::optional<std::string> GetString(const PropertyMap& properties, const std::string& name);
std::vector<std::string> GetStrings(const PropertyMap& properties, const std::string& name);
ByteVector GetBytes(const PropertyMap& properties, const std::string& name);

// The interface's properties at path, or null.
const PropertyMap* FindInterface(const ObjectTree& tree, const std::string& path, const std::string& interface);

// "AA:BB:CC:DD:EE:FF" (BlueZ writes upper case) to the 48-bit number; nullopt when malformed.
std::optional<uint64_t> ParseAddress(const std::string& text);
// A UUID text in either case to the platform's GUID; nullopt when malformed.
std::optional<Platform::Guid> ParseUuid(const std::string& text);
// "public" 0, "random" 1, anything else 2.
int32_t AddressTypeCode(const std::string& text);
// BlueZ's characteristic "Flags" to the platform's property bits.
uint32_t CharacteristicPropertyBits(const std::vector<std::string>& flags);

// What a device's current properties say, in the shape of a received advertisement. BlueZ has already
// parsed the advertisement, so each service data entry is handed on as a 128-bit section (its UUID
// in the section's byte order, then the data); the layer reads the same UUID text back from it.
// nullopt when the device has no readable address.
std::optional<Platform::AdvertisementReceivedEventArgs> AdvertisementFromDevice(const PropertyMap& device);

// A device property whose change means the device was heard again.
bool IsAdvertisedProperty(const std::string& name);

// Whether path lies below parent ("/org/bluez/hci0/dev_..." below "/org/bluez/hci0").
bool IsBelow(const std::string& path, const std::string& parent);

}  // namespace SimpleBLE::Bluez
