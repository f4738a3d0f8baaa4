#pragma once
// Reading BlueZ's D-Bus messages into the mirrored object tree: property dictionaries, interface
// dictionaries, string arrays and the whole tree of GetManagedObjects. Each returns sd-bus's negative
// errno on a malformed message and leaves the message where it stopped.

#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/bluez/BluezObjects.h"

#include <systemd/sd-bus.h>

#include <string>
#include <vector>

namespace SimpleBLE::Bluez
{

// a{sv}: properties of shapes BlueZ's used properties never take are skipped.
int ReadProperties(sd_bus_message* m, PropertyMap& properties);
// a{sa{sv}}
int ReadInterfaces(sd_bus_message* m, InterfaceMap& interfaces);
// as
int ReadStrings(sd_bus_message* m, std::vector<std::string>& values);
// a{oa{sa{sv}}}
int ReadManagedObjects(sd_bus_message* m, ObjectTree& tree);

}  // namespace SimpleBLE::Bluez
