#pragma once
// The access layer's process-wide logger. Its sink discards every record unless one is installed.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace SimpleBLE::Logging
{

enum Level : int32_t
{
    None = 0,
    Fatal = 1,
    Error = 2,
    Warn = 3,
    Info = 4,
    Debug = 5,
    Verbose = 6,
};

// "NONE", "FATAL", ... "VERBOSE"; "UNKNOWN" for other values.
const char* level_name(Level level);

using Callback = std::function<void(Level, const std::string& module, const std::string& file, uint32_t line,
                                    const std::string& function, const std::string& message)>;

class Logger
{
public:
    // The one logger, made on the first call and kept to the end of the process.
    static Logger* get();

    void set_level(Level level);
    Level get_level();
    // An empty callback discards the records.
    void set_callback(Callback callback);

    // Passes the record to the sink when its level is at most the logger's; sink exceptions are swallowed.
    void log(Level level, const std::string& module, const std::string& file, uint32_t line,
             const std::string& function, const std::string& message);

private:
    Logger();

    Level level_ = Info;
    Callback callback_;
    std::recursive_mutex mutex_;
};

}  // namespace SimpleBLE::Logging

#define SIMPLEBLE_LOG_WARN(function, message)                                                                          \
    SimpleBLE::Logging::Logger::get()->log(SimpleBLE::Logging::Warn, "SimpleBLE", __FILE__, __LINE__, function, message)
