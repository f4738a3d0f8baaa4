/*
 * Prepares the thread's apartment once per installed platform, converts values between the layer's
 * text and byte types and the platform's, and provides the event on which await_result blocks. The
 * conversions keep no state and can run on any thread. Only the apartment flag and the inside of a
 * CompletionEvent are shared between threads, the first atomic, the second under its mutex.
 */
#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/common/Utils.h"

#include "hv/interface/if_sarvo/simpleble_halvek/include/simpleble/Logging.h"

#include <atomic>
#include <cstdio>

namespace SimpleBLE
{

namespace
{
// Set by the first initialize_winrt; it runs on the thread that first uses the layer, before any
// other thread of the layer exists.
std::atomic_bool gWinrtInitialized{false};
}  // namespace

void initialize_winrt()
{
    // The exchange lets exactly one caller through, even when several arrive together. The flag is
    // also set when no platform is installed; SetRuntime clears it when one arrives.
    if (gWinrtInitialized.exchange(true))
    {
        return;
    }
    Platform::Runtime* runtime = Platform::CurrentRuntime();
    if (runtime == nullptr)
    {
        return;
    }
    const Platform::ApartmentType type = runtime->GetApartmentType();
    if (type == Platform::ApartmentType::SingleThreaded || type == Platform::ApartmentType::MainSingleThreaded)
    {
        SIMPLEBLE_LOG_WARN("initialize_winrt", "Single-threaded apartment detected, uninitializing.");
        // A thread's apartment type cannot be changed while it is initialized, so the
        // single-threaded one has to be left before the multi-threaded one is entered.
        runtime->Uninitialize();
    }
    runtime->InitializeMultithreaded();
}

void reset_winrt_initialization()
{
    gWinrtInitialized = false;
}

BluetoothAddress mac_address_to_str(uint64_t address)
{
    // Six pairs, five colons and the terminating zero make 18 characters.
    char text[18];
    std::snprintf(text, sizeof(text), "%02x:%02x:%02x:%02x:%02x:%02x", unsigned((address >> 40) & 0xff),
                  unsigned((address >> 32) & 0xff), unsigned((address >> 24) & 0xff), unsigned((address >> 16) & 0xff),
                  unsigned((address >> 8) & 0xff), unsigned(address & 0xff));
    return text;
}

uint64_t mac_address_from_str(const BluetoothAddress& text)
{
    unsigned char bytes[6] = {};
    // Reading stops at the first pair that does not parse, and the bytes from there on keep their
    // initial 0: "01:02:zz:04:05:06" gives 0x010200000000.
    std::sscanf(text.c_str(), "%02hhx:%02hhx:%02hhx:%02hhx:%02hhx:%02hhx", &bytes[0], &bytes[1], &bytes[2], &bytes[3],
                &bytes[4], &bytes[5]);
    uint64_t address = 0;
    for (unsigned char byte : bytes)
    {
        address = (address << 8) | byte;
    }
    return address;
}

BluetoothUUID guid_to_uuid(const Platform::Guid& guid)
{
    // 32 hex digits, four hyphens and the terminating zero.
    char text[37];
    std::snprintf(text, sizeof(text), "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", unsigned(guid.data1),
                  unsigned(guid.data2), unsigned(guid.data3), guid.data4[0], guid.data4[1], guid.data4[2],
                  guid.data4[3], guid.data4[4], guid.data4[5], guid.data4[6], guid.data4[7]);
    return text;
}

std::string to_utf8(const Platform::String& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        uint32_t code = text[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
        {
            // Each surrogate carries ten bits above 0x10000. D83D DE00 gives 0x10000 + (0x3D <<
            // 10) + 0x200 = 0x1F600, written below as F0 9F 98 80. The extra increment skips the
            // low half.
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        else if (code >= 0xD800 && code <= 0xDFFF)
        {
            code = 0xFFFD;
        }
        // The code's size picks one to four bytes; the lead byte holds the top bits and each
        // following byte six more. U+00E9 becomes C3 A9 and U+20AC becomes E2 82 AC.
        if (code < 0x80)
        {
            out += char(code);
        }
        else if (code < 0x800)
        {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        }
        else if (code < 0x10000)
        {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
        else
        {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }
    return out;
}

Platform::String from_utf8(const std::string& text)
{
    Platform::String out;
    for (size_t i = 0; i < text.size();)
    {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        uint32_t code = lead;
        size_t extra = 0;
        // The lead byte tells how many bytes follow and which of its own bits belong to the code;
        // below 0x80 it is the code itself.
        if (lead >= 0xF0)
        {
            code = lead & 0x07;
            extra = 3;
        }
        else if (lead >= 0xE0)
        {
            code = lead & 0x0F;
            extra = 2;
        }
        else if (lead >= 0xC0)
        {
            code = lead & 0x1F;
            extra = 1;
        }
        ++i;
        // The bound on i ends the loop when the text stops in the middle of a sequence, so nothing
        // past its end is read.
        for (size_t k = 0; k < extra && i < text.size(); ++k, ++i)
        {
            code = (code << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
        }
        if (code >= 0x10000)
        {
            // Codes above 0xFFFF need a surrogate pair: 0x1F600 leaves 0xF600, whose upper ten
            // bits give D83D and lower ten DE00.
            code -= 0x10000;
            out += char16_t(0xD800 + (code >> 10));
            out += char16_t(0xDC00 + (code & 0x3FF));
        }
        else
        {
            out += char16_t(code);
        }
    }
    return out;
}

ByteArray buffer_to_bytes(const Platform::Buffer& buffer)
{
    return ByteArray(buffer.begin(), buffer.end());
}

Platform::Buffer bytes_to_buffer(const ByteArray& bytes)
{
    Platform::Buffer buffer;
    buffer.reserve(bytes.size());
    for (char byte : bytes)
    {
        buffer.push_back(static_cast<uint8_t>(byte));
    }
    return buffer;
}

// Nothing clears set_ again, so waits that begin after the signal return at once.
void CompletionEvent::set()
{
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = true;
    signalled_.notify_all();
}

bool CompletionEvent::wait_for(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate covers a signal given before the wait began and ignores spurious wake-ups; at
    // the deadline it returns the current value of set_.
    return signalled_.wait_for(lock, timeout, [this] { return set_; });
}

}  // namespace SimpleBLE
