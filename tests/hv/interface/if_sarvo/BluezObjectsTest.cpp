// How the BlueZ back-end reads BlueZ's properties: a device's properties as an advertisement (through the
// layer's own reading of advertisements), characteristic flags, addresses and UUID texts.

#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/bluez/BluezObjects.h"
#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/common/AdapterBase.h"
#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/common/Utils.h"

#include <gtest/gtest.h>

namespace
{

using namespace SimpleBLE::Bluez;
namespace Bits = SimpleBLE::Platform::GattCharacteristicProperties;

// The C++ type of each value matters as much as its key: the numbers go in as int64_t and the
// texts as std::string, and a value of another type is not read, as the "loud" RSSI in the next
// test shows.
PropertyMap SensorDevice()
{
    PropertyMap device;
    device["Address"] = std::string("0C:8B:95:A1:B2:C3");
    device["AddressType"] = std::string("random");
    device["Name"] = std::string("KX7-0123");
    device["RSSI"] = int64_t(-71);
    device["TxPower"] = int64_t(4);
    // One payload has a zero byte in its middle and the other is empty, so the tests see both that
    // bytes after a zero survive and that an empty payload still keeps its company entry.
    device["ManufacturerData"] = std::map<uint16_t, ByteVector>{{0x0d42, {1, 0, 7}}, {0x004c, {}}};
    device["ServiceData"] = std::map<std::string, ByteVector>{{"0000180d-0000-1000-8000-00805f9b34fb", {0x01}},
                                                              {"30300001-7A41-92C3-5E08-D1B64F2A9C37", {0xaa, 0xbb}}};
    // The first UUID also has service data above, the second has none, and the third is no UUID.
    // The expected advertisement therefore has three entries: two with data, one empty, and
    // nothing for the malformed text.
    device["UUIDs"] = std::vector<std::string>{"30300001-7a41-92c3-5e08-d1b64f2a9c37",
                                               "0000180f-0000-1000-8000-00805f9b34fb", "not-a-uuid"};
    return device;
}

TEST(BluezObjectsTest, DevicePropertiesReadAsAnAdvertisement)
{
    const auto args = AdvertisementFromDevice(SensorDevice());
    ASSERT_TRUE(args.has_value());
    const SimpleBLE::AdvertisingData data = SimpleBLE::read_advertisement(*args);
    EXPECT_EQ(data.address, "0c:8b:95:a1:b2:c3");
    // The text "random" reads as 1. A device without an AddressType reads as 2, which the next
    // test checks.
    EXPECT_EQ(data.address_type, 1);
    EXPECT_EQ(data.identifier, "KX7-0123");
    EXPECT_EQ(data.rssi, -71);
    EXPECT_EQ(data.tx_power, 4);
    EXPECT_TRUE(data.connectable);
    EXPECT_EQ(data.manufacturer_data,
              (std::map<uint16_t, SimpleBLE::ByteArray>{{0x004c, ""}, {0x0d42, std::string("\x01\x00\x07", 3)}}));
    // Service data keeps its bytes under the lower-case UUID; an advertised UUID that also has data keeps
    // the data.
    EXPECT_EQ(data.service_data, (std::map<SimpleBLE::BluetoothUUID, SimpleBLE::ByteArray>{
                                     {"0000180d-0000-1000-8000-00805f9b34fb", "\x01"},
                                     {"0000180f-0000-1000-8000-00805f9b34fb", ""},
                                     {"30300001-7a41-92c3-5e08-d1b64f2a9c37", "\xaa\xbb"}}));
}

TEST(BluezObjectsTest, MissingAndMalformedProperties)
{
    PropertyMap device = SensorDevice();
    device.erase("TxPower");
    device.erase("Name");
    device.erase("AddressType");
    device["RSSI"] = std::string("loud");  // another shape: not read
    const SimpleBLE::AdvertisingData data = SimpleBLE::read_advertisement(*AdvertisementFromDevice(device));
    // Without TxPower the result is the lowest 16-bit value, so it can't be taken for a real 0 or
    // 4. An unread RSSI gives plain 0 instead.
    EXPECT_EQ(data.tx_power, -32768);
    EXPECT_EQ(data.identifier, "");
    EXPECT_EQ(data.address_type, 2);
    EXPECT_EQ(data.rssi, 0);

    // Only the address changes here, so it alone causes the refusal: empty, five groups instead of
    // six, dashes for colons, and a last digit that is not hexadecimal.
    for (const char* address : {"", "0C:8B:95:A1:B2", "0C-8B-95-A1-B2-C3", "0C:8B:95:A1:B2:CG"})
    {
        device["Address"] = std::string(address);
        EXPECT_FALSE(AdvertisementFromDevice(device).has_value()) << address;
    }
}

TEST(BluezObjectsTest, CharacteristicFlags)
{
    struct Case
    {
        std::vector<std::string> flags;
        uint32_t bits;
    };
    // Known flags are joined with a bitwise or. A flag without a bit adds nothing, so a list of
    // only such flags gives 0, as an empty list does.
    for (const Case& c : {Case{{"write"}, Bits::Write}, Case{{"notify"}, Bits::Notify},
                          Case{{"read", "write-without-response", "indicate"},
                               Bits::Read | Bits::WriteWithoutResponse | Bits::Indicate},
                          Case{{"authenticated-signed-writes", "reliable-write"}, 0u}, Case{{}, 0u}})
    {
        EXPECT_EQ(CharacteristicPropertyBits(c.flags), c.bits);
    }
}

TEST(BluezObjectsTest, UuidsAndPaths)
{
    const auto guid = ParseUuid("30300001-7A41-92c3-5e08-d1b64f2a9c37");
    ASSERT_TRUE(guid.has_value());
    EXPECT_EQ(SimpleBLE::guid_to_uuid(*guid), "30300001-7a41-92c3-5e08-d1b64f2a9c37");
    // The bad texts are empty, one digit short in the last group, wrong at the first dash, and
    // wrong in a digit.
    for (const char* bad : {"", "30300001-7a41-92c3-5e08-d1b64f2a9c3", "30300001x7a41-92c3-5e08-d1b64f2a9c37",
                            "3030000g-7a41-92c3-5e08-d1b64f2a9c37"})
    {
        EXPECT_FALSE(ParseUuid(bad).has_value()) << bad;
    }
    // Below means strictly below and by whole path elements: a path is not below itself, and hci01
    // only shares its first letters with hci0.
    EXPECT_TRUE(IsBelow("/org/bluez/hci0/dev_0C", "/org/bluez/hci0"));
    EXPECT_FALSE(IsBelow("/org/bluez/hci0", "/org/bluez/hci0"));
    EXPECT_FALSE(IsBelow("/org/bluez/hci01/dev_0C", "/org/bluez/hci0"));
}

}  // namespace
