#include "hv/interface/if_sarvo/simpleble_halvek/include/simpleble/Logging.h"

namespace SimpleBLE::Logging
{

const char* level_name(Level level)
{
    switch (level)
    {
    case None:
        return "NONE";
    case Fatal:
        return "FATAL";
    case Error:
        return "ERROR";
    case Warn:
        return "WARNING";
    case Info:
        return "INFO";
    case Debug:
        return "DEBUG";
    case Verbose:
        return "VERBOSE";
    }
    return "UNKNOWN";
}

Logger::Logger()
{
    // The sink installed at creation discards every record.
    callback_ = [](Level, const std::string&, const std::string&, uint32_t, const std::string&, const std::string&) {};
}

Logger* Logger::get()
{
    // Made once, thread-safe, and deliberately never destroyed: handlers may still log during exit.
    static Logger* logger = new Logger();
    return logger;
}

void Logger::set_level(Level level)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    level_ = level;
}

Level Logger::get_level()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return level_;
}

void Logger::set_callback(Callback callback)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    callback_ = std::move(callback);
}

void Logger::log(Level level, const std::string& module, const std::string& file, uint32_t line,
                 const std::string& function, const std::string& message)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (level > level_ || !callback_)
    {
        return;
    }
    try
    {
        callback_(level, module, file, line, function, message);
    }
    catch (...)
    {
        // A failing sink must not break the layer.
    }
}

}  // namespace SimpleBLE::Logging
