/*
 * Turns mirrored BlueZ properties into the platform's values. The typed getters share Find, so a
 * missing property and one of another type look the same to their callers. AdvertisementFromDevice
 * brings the parts together: it reads a device's properties through the getters, converts them
 * with the parsers and fills one record, giving up only when the address is unreadable. The
 * functions keep no state and take no lock, so whoever passes in a shared tree must hold its mutex
 * for the call, and for as long as a pointer from FindInterface is in use.
 */
#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/bluez/BluezObjects.h"

#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/common/Utils.h"

#include <cctype>

namespace SimpleBLE::Bluez
{

namespace
{

// The result points into properties. std::get_if gives null for another alternative instead of
// throwing, which is what lets a wrong type pass as absent.
template <typename T>
const T* Find(const PropertyMap& properties, const std::string& name)
{
    auto it = properties.find(name);
    return it == properties.end() ? nullptr : std::get_if<T>(&it->second);
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
    {
        return c - '0';
    }
    // The cast to unsigned char keeps std::tolower defined for bytes above 127, which are negative
    // where char is signed.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f')
    {
        return c - 'a' + 10;
    }
    return -1;
}

// Reads count hexadecimal digits at text[pos]; false when one is not a digit.
bool ReadHex(const std::string& text, size_t pos, size_t count, uint64_t& value)
{
    value = 0;
    for (size_t i = 0; i < count; ++i)
    {
        // The index is not compared with the length here, so callers check the text's size first.
        const int digit = HexDigit(text[pos + i]);
        if (digit < 0)
        {
            return false;
        }
        // Each digit moves the earlier ones up four bits: "1A" gives 1, then 1 * 16 + 10 = 26.
        value = (value << 4) | uint64_t(digit);
    }
    return true;
}

}  // namespace

// The test is on the pointer, so a stored false comes back as a set optional that holds false.
std::optional<bool> GetBool(const PropertyMap& properties, const std::string& name)
{
    const bool* value = Find<bool>(properties, name);
    return value ? std::optional<bool>(*value) : std::nullopt;
}

std::optional<int64_t> GetInt(const PropertyMap& properties, const std::string& name)
{
    const int64_t* value = Find<int64_t>(properties, name);
    return value ? std::optional<int64_t>(*value) : std::nullopt;
}

std::optional<std::string> GetString(const PropertyMap& properties, const std::string& name)
{
    const std::string* value = Find<std::string>(properties, name);
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

// An absent array and an empty one both come back as an empty vector.
std::vector<std::string> GetStrings(const PropertyMap& properties, const std::string& name)
{
    const auto* value = Find<std::vector<std::string>>(properties, name);
    return value ? *value : std::vector<std::string>{};
}

ByteVector GetBytes(const PropertyMap& properties, const std::string& name)
{
    const ByteVector* value = Find<ByteVector>(properties, name);
    return value ? *value : ByteVector{};
}

// An interface without properties gives a pointer to an empty map, not null. The pointer lasts
// only until its entry is replaced or erased.
const PropertyMap* FindInterface(const ObjectTree& tree, const std::string& path, const std::string& interface)
{
    auto object = tree.find(path);
    if (object == tree.end())
    {
        return nullptr;
    }
    auto properties = object->second.find(interface);
    return properties == object->second.end() ? nullptr : &properties->second;
}

std::optional<uint64_t> ParseAddress(const std::string& text)
{
    // Six digit pairs and five colons make 17 characters. The test also keeps the indexes below
    // inside the text.
    if (text.size() != 17)
    {
        return std::nullopt;
    }
    uint64_t address = 0;
    for (size_t i = 0; i < 6; ++i)
    {
        uint64_t byte = 0;
        // Pair i starts at i * 3 and its colon stands at i * 3 + 2: for i = 1 the digits are at 3
        // and 4 and the colon at 5. The last pair has no colon, so i < 5 keeps index 17 from being
        // read.
        if (!ReadHex(text, i * 3, 2, byte) || (i < 5 && text[i * 3 + 2] != ':'))
        {
            return std::nullopt;
        }
        // The first pair ends up in the highest byte: "00:00:00:00:01:02" gives 1 * 256 + 2 = 258.
        address = (address << 8) | byte;
    }
    return address;
}

std::optional<Platform::Guid> ParseUuid(const std::string& text)
{
    // The length is tested first so that the fixed positions exist. A hyphen anywhere else fails
    // later as a bad digit.
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
    {
        return std::nullopt;
    }
    Platform::Guid guid;
    uint64_t value = 0;
    if (!ReadHex(text, 0, 8, value))
    {
        return std::nullopt;
    }
    guid.data1 = uint32_t(value);
    if (!ReadHex(text, 9, 4, value))
    {
        return std::nullopt;
    }
    guid.data2 = uint16_t(value);
    if (!ReadHex(text, 14, 4, value))
    {
        return std::nullopt;
    }
    guid.data3 = uint16_t(value);
    // Starts of the last eight digit pairs; the step from 21 to 24 passes over the hyphen at 23.
    const size_t tail[8] = {19, 21, 24, 26, 28, 30, 32, 34};
    for (size_t i = 0; i < 8; ++i)
    {
        if (!ReadHex(text, tail[i], 2, value))
        {
            return std::nullopt;
        }
        guid.data4[i] = uint8_t(value);
    }
    return guid;
}

int32_t AddressTypeCode(const std::string& text)
{
    if (text == "public")
    {
        return 0;
    }
    if (text == "random")
    {
        return 1;
    }
    return 2;
}

uint32_t CharacteristicPropertyBits(const std::vector<std::string>& flags)
{
    namespace Bits = Platform::GattCharacteristicProperties;
    uint32_t bits = 0;
    // Flags without a platform bit are ignored, and a repeated flag sets the same bit again.
    for (const std::string& flag : flags)
    {
        if (flag == "read")
        {
            bits |= Bits::Read;
        }
        else if (flag == "write-without-response")
        {
            bits |= Bits::WriteWithoutResponse;
        }
        else if (flag == "write")
        {
            bits |= Bits::Write;
        }
        else if (flag == "notify")
        {
            bits |= Bits::Notify;
        }
        else if (flag == "indicate")
        {
            bits |= Bits::Indicate;
        }
    }
    return bits;
}

std::optional<Platform::AdvertisementReceivedEventArgs> AdvertisementFromDevice(const PropertyMap& device)
{
    // A missing address becomes an empty text, which fails the length test in ParseAddress like
    // any other malformed one.
    const std::optional<uint64_t> address = ParseAddress(GetString(device, "Address").value_or(""));
    if (!address)
    {
        return std::nullopt;
    }
    Platform::AdvertisementReceivedEventArgs args;
    args.BluetoothAddress = *address;
    args.BluetoothAddressType = AddressTypeCode(GetString(device, "AddressType").value_or(""));
    args.RawSignalStrengthInDBm = int16_t(GetInt(device, "RSSI").value_or(0));
    // BlueZ lists only devices it could talk to; it does not say whether the last advertisement was
    // connectable.
    args.IsConnectable = true;
    if (const std::optional<int64_t> tx = GetInt(device, "TxPower"))
    {
        args.TransmitPowerLevelInDBm = int16_t(*tx);
    }
    // "Name" is what the device advertised; "Alias" would fall back to the address.
    args.LocalName = from_utf8(GetString(device, "Name").value_or(""));

    if (const auto* manufacturer = Find<std::map<uint16_t, ByteVector>>(device, "ManufacturerData"))
    {
        for (const auto& [company, data] : *manufacturer)
        {
            args.ManufacturerData.push_back(Platform::ManufacturerDataEntry{company, data});
        }
    }
    if (const auto* services = Find<std::map<std::string, ByteVector>>(device, "ServiceData"))
    {
        for (const auto& [uuid, data] : *services)
        {
            const std::optional<Platform::Guid> guid = ParseUuid(uuid);
            if (!guid)
            {
                // An unreadable UUID costs only its own entry, not the whole advertisement.
                continue;
            }
            // The 128-bit section form: the UUID's 16 bytes least significant first, then the data.
            Platform::Buffer section;
            // data4 holds its bytes in text order, so it is walked backwards: a UUID ending in
            // "5f9b34fb" starts the section with fb, 34, 9b, 5f.
            for (int i = 7; i >= 0; --i)
            {
                section.push_back(guid->data4[i]);
            }
            // The number fields follow from last to first, each low byte first: a data3 of 0x1000
            // adds 00, then 10.
            section.push_back(uint8_t(guid->data3));
            section.push_back(uint8_t(guid->data3 >> 8));
            section.push_back(uint8_t(guid->data2));
            section.push_back(uint8_t(guid->data2 >> 8));
            // A data1 of 0x0000180F adds 0F, 18, 00, 00, which completes the 16 bytes (8 + 2 + 2 +
            // 4).
            for (int shift = 0; shift < 32; shift += 8)
            {
                section.push_back(uint8_t(guid->data1 >> shift));
            }
            section.insert(section.end(), data.begin(), data.end());
            args.DataSections.push_back(Platform::DataSection{Platform::kServiceData128BitUuids, section});
        }
    }
    for (const std::string& uuid : GetStrings(device, "UUIDs"))
    {
        if (const std::optional<Platform::Guid> guid = ParseUuid(uuid))
        {
            args.ServiceUuids.push_back(*guid);
        }
    }
    return args;
}

// Address and AddressType also go into the advertisement, but a change to them alone does not
// count as hearing the device.
bool IsAdvertisedProperty(const std::string& name)
{
    return name == "RSSI" || name == "Name" || name == "TxPower" || name == "ManufacturerData" ||
           name == "ServiceData" || name == "UUIDs";
}

// The slash test keeps siblings apart: "/org/bluez/hci10" is not below "/org/bluez/hci1". The
// length test rules out parent itself and protects the index; any depth below parent counts.
bool IsBelow(const std::string& path, const std::string& parent)
{
    return path.size() > parent.size() + 1 && path.compare(0, parent.size(), parent) == 0 && path[parent.size()] == '/';
}

}  // namespace SimpleBLE::Bluez
