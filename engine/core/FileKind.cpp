#include "engine/core/FileKind.h"

#include <atomic>
#include <cstddef>
#include <utility>

namespace Zek
{

namespace
{

constexpr int64_t kKB = 1024;
constexpr int64_t kMB = 1024 * kKB;

struct KindCap
{
    const char* name;  // as a log line names the kind: "more than the N a <name> may take"
    int64_t builtIn;
};

constexpr KindCap kKindCaps[FILE_KIND_COUNT] = {
    {"file", 128 * kMB},
    {"course file", 64 * kMB},
    {"thumbnail", 8 * kMB},
    {"texture", 128 * kMB},
    {"terrain file", 16 * kMB},
    {"sound", 64 * kMB},
    {"document", 64 * kMB},
    {"JSON document", 16 * kMB},
    {"GUI document", 8 * kMB},
    {"settings file", 1 * kMB},
    {"top list", 64 * kKB},
    {"statistics hints file", 1 * kMB},
    {"shader", 1 * kMB},
    {"model", 256 * kMB},
    {"font", 64 * kMB},
    {"video", 512 * kMB},
    {"file to pack", kFileKindLargestMaxBytes},
};

// Set from the settings on the main thread while the streamer and the menu's workers read files. Constant
// initialised: the built-in caps hold before any reader can ask, whatever the order of start-up.
template <std::size_t... I>
struct KindMaxBytes
{
    std::atomic<int64_t> bytes[sizeof...(I)] = {kKindCaps[I].builtIn...};
};

template <std::size_t... I>
constexpr KindMaxBytes<I...> BuiltInMaxBytes(std::index_sequence<I...>)
{
    return {};
}

constinit auto gKindMaxBytes = BuiltInMaxBytes(std::make_index_sequence<FILE_KIND_COUNT>());

int Known(FileKind kind)
{
    return kind >= 0 && kind < FILE_KIND_COUNT ? kind : FILE_KIND_ANY;
}

}  // namespace

ReadCap::ReadCap(FileKind fileKind) : ReadCap(FileKind_GetCap(fileKind)) {}

ReadCap FileKind_GetCap(FileKind kind)
{
    const int k = Known(kind);
    return ReadCap(kKindCaps[k].name, gKindMaxBytes.bytes[k].load(std::memory_order_relaxed));
}

void FileKind_SetMaxBytes(FileKind kind, int64_t maxBytes)
{
    if (kind < 0 || kind >= FILE_KIND_COUNT)
        return;
    if (maxBytes < 0)
        maxBytes = kKindCaps[kind].builtIn;
    gKindMaxBytes.bytes[kind].store(maxBytes > kFileKindLargestMaxBytes ? kFileKindLargestMaxBytes : maxBytes,
                              std::memory_order_relaxed);
}

}  // namespace Zek
