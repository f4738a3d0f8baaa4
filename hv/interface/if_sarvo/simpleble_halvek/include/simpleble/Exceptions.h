#pragma once
// The access layer reports misuse and platform failures by throwing these; the plug-in catches them
// at its exports.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace SimpleBLE::Exception
{

class BaseException : public std::runtime_error
{
public:
    explicit BaseException(const std::string& message);
};

class NotInitialized : public BaseException
{
public:
    NotInitialized();
};

class ServiceNotFound : public BaseException
{
public:
    explicit ServiceNotFound(const std::string& uuid);
};

class CharacteristicNotFound : public BaseException
{
public:
    explicit CharacteristicNotFound(const std::string& uuid);
};

// A platform operation that failed or did not complete in time.
class WinRTException : public BaseException
{
public:
    WinRTException(int32_t code, const std::string& message);
};

}  // namespace SimpleBLE::Exception
