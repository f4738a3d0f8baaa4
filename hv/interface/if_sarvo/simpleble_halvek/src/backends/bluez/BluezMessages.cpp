/*
 * Decodes D-Bus message containers with sd-bus's cursor calls into the property, interface and
 * object maps of the mirrored tree. The readers nest as the wire types do: ReadManagedObjects
 * reads each object through ReadInterfaces, which uses ReadProperties, which hands each value to
 * ReadVariant. The message's read position is the shared state: a reader expects it at the start
 * of its container and on success leaves it just past the end, so calls must follow the message's
 * signature. In the loops a positive result means another entry, zero the end of the array and a
 * negative errno a failure. Entries stored before a failure stay in the output.
 */
#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/bluez/BluezMessages.h"

#include <cerrno>

namespace SimpleBLE::Bluez
{

namespace
{

// Reads one variant; values of shapes BlueZ's used properties never take are skipped (known false).
int ReadVariant(sd_bus_message* m, PropertyValue& out, bool& known)
{
    const char* contents = nullptr;
    int r = sd_bus_message_peek_type(m, nullptr, &contents);
    // Zero from the peek means nothing is left to read here. The callers have already read the
    // name or key that comes before the value, so a missing value is a malformed message.
    if (r <= 0 || contents == nullptr)
    {
        return r < 0 ? r : -EBADMSG;
    }
    const std::string signature = contents;
    r = sd_bus_message_enter_container(m, 'v', contents);
    if (r < 0)
    {
        return r;
    }
    // Says only that the shape is supported. A failed read is reported through r, so callers test
    // r before they use out.
    known = true;
    if (signature == "b")
    {
        // sd-bus stores a 'b' into an int, so the address of a C++ bool would be too small for it.
        int value = 0;
        r = sd_bus_message_read_basic(m, 'b', &value);
        out = value != 0;
    }
    else if (signature == "y")
    {
        uint8_t value = 0;
        r = sd_bus_message_read_basic(m, 'y', &value);
        out = int64_t(value);
    }
    else if (signature == "n")
    {
        int16_t value = 0;
        r = sd_bus_message_read_basic(m, 'n', &value);
        // Every integer width is widened to int64_t, so readers need only one alternative. The
        // signed 16-bit variable keeps an RSSI of -60 at -60; read as unsigned it would become
        // 65476.
        out = int64_t(value);
    }
    else if (signature == "q")
    {
        uint16_t value = 0;
        r = sd_bus_message_read_basic(m, 'q', &value);
        out = int64_t(value);
    }
    else if (signature == "i")
    {
        int32_t value = 0;
        r = sd_bus_message_read_basic(m, 'i', &value);
        out = int64_t(value);
    }
    else if (signature == "u")
    {
        uint32_t value = 0;
        r = sd_bus_message_read_basic(m, 'u', &value);
        out = int64_t(value);
    }
    else if (signature == "x")
    {
        int64_t value = 0;
        r = sd_bus_message_read_basic(m, 'x', &value);
        out = value;
    }
    else if (signature == "s" || signature == "o")
    {
        const char* value = nullptr;
        r = sd_bus_message_read_basic(m, signature[0], &value);
        // A failed read can leave value null, and a std::string must not be built from null. The
        // error still reaches the caller through r.
        out = std::string(value != nullptr ? value : "");
    }
    else if (signature == "as" || signature == "ao")
    {
        std::vector<std::string> values;
        // Skipping the leading 'a' leaves the element type: "as" gives "s", and signature[1] is
        // the same letter for the reads.
        r = sd_bus_message_enter_container(m, 'a', signature.c_str() + 1);
        const char* value = nullptr;
        while (r >= 0 && (r = sd_bus_message_read_basic(m, signature[1], &value)) > 0)
        {
            values.emplace_back(value);
        }
        if (r >= 0)
        {
            r = sd_bus_message_exit_container(m);
        }
        out = std::move(values);
    }
    else if (signature == "ay")
    {
        const void* data = nullptr;
        size_t size = 0;
        r = sd_bus_message_read_array(m, 'y', &data, &size);
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        // The bytes belong to the message, so they are copied. On a failed read the range is empty
        // whatever size holds.
        out = ByteVector(bytes, bytes + (r >= 0 ? size : 0));
    }
    else if (signature == "a{qv}" || signature == "a{sv}")
    {
        // Both dictionaries share one layout and differ in the key. For "a{qv}", signature[2] is
        // 'q', the array's contents are "{qv}" and the entry's contents are "qv".
        const bool byCompany = signature[2] == 'q';
        std::map<uint16_t, ByteVector> companies;
        std::map<std::string, ByteVector> uuids;
        const std::string entry = signature.substr(2, 2);
        r = sd_bus_message_enter_container(m, 'a', signature.c_str() + 1);
        while (r >= 0 && (r = sd_bus_message_enter_container(m, 'e', entry.c_str())) > 0)
        {
            uint16_t company = 0;
            const char* uuid = nullptr;
            r = byCompany ? sd_bus_message_read_basic(m, 'q', &company) : sd_bus_message_read_basic(m, 's', &uuid);
            PropertyValue inner;
            bool innerKnown = false;
            if (r >= 0)
            {
                r = ReadVariant(m, inner, innerKnown);
            }
            // An entry whose value is not a byte array is dropped and the others are kept. Its
            // value has been consumed by then, so the entry can still be closed below.
            if (r >= 0 && innerKnown && std::holds_alternative<ByteVector>(inner))
            {
                if (byCompany)
                {
                    companies[company] = std::get<ByteVector>(inner);
                }
                else
                {
                    uuids[uuid != nullptr ? uuid : ""] = std::get<ByteVector>(inner);
                }
            }
            if (r >= 0)
            {
                r = sd_bus_message_exit_container(m);
            }
        }
        if (r >= 0)
        {
            r = sd_bus_message_exit_container(m);
        }
        // The key type picks the alternative even for an empty dictionary, so a typed lookup still
        // finds it.
        if (byCompany)
        {
            out = std::move(companies);
        }
        else
        {
            out = std::move(uuids);
        }
    }
    else
    {
        // The value has to be skipped, not just ignored: sd-bus refuses to leave a container that
        // still has unread contents.
        known = false;
        r = sd_bus_message_skip(m, signature.c_str());
    }
    if (r < 0)
    {
        return r;
    }
    return sd_bus_message_exit_container(m);
}

}  // namespace

// a{sv}
int ReadProperties(sd_bus_message* m, PropertyMap& properties)
{
    int r = sd_bus_message_enter_container(m, 'a', "{sv}");
    while (r >= 0 && (r = sd_bus_message_enter_container(m, 'e', "sv")) > 0)
    {
        const char* name = nullptr;
        r = sd_bus_message_read_basic(m, 's', &name);
        PropertyValue value;
        bool known = false;
        if (r >= 0)
        {
            r = ReadVariant(m, value, known);
        }
        if (r >= 0 && known)
        {
            // The map is not cleared first, so a name already in it is overwritten and the other
            // names stay.
            properties[name] = std::move(value);
        }
        if (r >= 0)
        {
            r = sd_bus_message_exit_container(m);
        }
    }
    return r < 0 ? r : sd_bus_message_exit_container(m);
}

// a{sa{sv}}
int ReadInterfaces(sd_bus_message* m, InterfaceMap& interfaces)
{
    int r = sd_bus_message_enter_container(m, 'a', "{sa{sv}}");
    while (r >= 0 && (r = sd_bus_message_enter_container(m, 'e', "sa{sv}")) > 0)
    {
        const char* name = nullptr;
        r = sd_bus_message_read_basic(m, 's', &name);
        PropertyMap properties;
        if (r >= 0)
        {
            r = ReadProperties(m, properties);
        }
        if (r >= 0)
        {
            // Stored only once all its properties are read, so an interface that fails halfway is
            // left out. One without properties is still stored, with an empty map, and so counts
            // as present.
            interfaces[name] = std::move(properties);
            r = sd_bus_message_exit_container(m);
        }
    }
    return r < 0 ? r : sd_bus_message_exit_container(m);
}

// as
int ReadStrings(sd_bus_message* m, std::vector<std::string>& values)
{
    int r = sd_bus_message_enter_container(m, 'a', "s");
    const char* value = nullptr;
    while (r >= 0 && (r = sd_bus_message_read_basic(m, 's', &value)) > 0)
    {
        // The text belongs to the message, so the vector takes a copy.
        values.emplace_back(value);
    }
    return r < 0 ? r : sd_bus_message_exit_container(m);
}

// a{oa{sa{sv}}}
int ReadManagedObjects(sd_bus_message* m, ObjectTree& tree)
{
    int r = sd_bus_message_enter_container(m, 'a', "{oa{sa{sv}}}");
    while (r >= 0 && (r = sd_bus_message_enter_container(m, 'e', "oa{sa{sv}}")) > 0)
    {
        const char* path = nullptr;
        r = sd_bus_message_read_basic(m, 'o', &path);
        InterfaceMap interfaces;
        if (r >= 0)
        {
            r = ReadInterfaces(m, interfaces);
        }
        if (r >= 0)
        {
            // Replaces everything held for this path, while paths that the message does not
            // mention stay in the tree.
            tree[path] = std::move(interfaces);
            r = sd_bus_message_exit_container(m);
        }
    }
    return r < 0 ? r : sd_bus_message_exit_container(m);
}

}  // namespace SimpleBLE::Bluez
