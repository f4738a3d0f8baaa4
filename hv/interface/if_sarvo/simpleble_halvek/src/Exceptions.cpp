/*
 * Builds the message texts of exceptions that, through BaseException, can all be caught as
 * std::runtime_error.
 */
#include "hv/interface/if_sarvo/simpleble_halvek/include/simpleble/Exceptions.h"

namespace SimpleBLE::Exception
{

BaseException::BaseException(const std::string& message) : std::runtime_error(message) {}

NotInitialized::NotInitialized() : BaseException("Object has not been initialized.") {}

ServiceNotFound::ServiceNotFound(const std::string& uuid) : BaseException("Service with UUID " + uuid + " not found.")
{
}

CharacteristicNotFound::CharacteristicNotFound(const std::string& uuid)
    : BaseException("Characteristic with UUID " + uuid + " not found")
{
}

// The code is printed as a signed decimal, so the HRESULT 0x80070005 appears in the text as
// -2147024891.
WinRTException::WinRTException(int32_t code, const std::string& message)
    : BaseException("WinRT Exception. Error code " + std::to_string(code) + ": " + message)
{
}

}  // namespace SimpleBLE::Exception
