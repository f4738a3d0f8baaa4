#include "trelink/TrelinkLog.h"

#include "trelink/TrelinkPlatform.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

#include <spdlog/sinks/null_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

namespace trlk
{

namespace
{

constexpr const char* kConfigFile = "./logconfig.ini";
constexpr size_t kConfigMaxBytes = 64 << 10;
constexpr size_t kMaxFileBytes = 5242880;
constexpr size_t kRotatedFiles = 3;

std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Reads an integer the way the Windows profile reader does: leading digits (with an optional sign), 0 when
// there are none.
int ProfileInt(const std::string& value)
{
    return static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
}

spdlog::level::level_enum MapLevel(int level)
{
    switch (level)
    {
    case 0:
        return spdlog::level::trace;
    case 1:
        return spdlog::level::debug;
    case 3:
        return spdlog::level::warn;
    case 4:
        return spdlog::level::err;
    case 5:
        return spdlog::level::critical;
    default:
        return spdlog::level::info;
    }
}

std::shared_ptr<spdlog::logger> MakeLogger()
{
    const LogConfig config = ReadLogConfig(kConfigFile);
    if (config.flushInterval > 0)
        spdlog::flush_every(std::chrono::seconds(config.flushInterval));
    std::shared_ptr<spdlog::logger> logger;
    // spdlog reports an unusable file or a taken name by throwing; the library carries on without a log then.
    try
    {
        if (config.logTo != 0)
            logger = spdlog::stdout_color_mt("console");
        else
            logger = spdlog::rotating_logger_mt("log", LogFilePath(DocumentsFolder()), kMaxFileBytes, kRotatedFiles);
    }
    catch (const std::exception&)
    {
        logger = std::make_shared<spdlog::logger>("trelink", std::make_shared<spdlog::sinks::null_sink_mt>());
    }
    logger->flush_on(spdlog::level::warn);
    logger->set_level(MapLevel(config.level));
    return logger;
}

}  // namespace

LogConfig ReadLogConfig(const std::string& path)
{
    LogConfig config;
    // Three keys in a few lines: a file past the cap is none the library reads, nor is a FIFO, which
    // would hold its first log line until something wrote into it.
    std::string text;
    if (!ReadSmallFile(path, kConfigMaxBytes, text))
        return config;
    std::istringstream in(text);
    bool inSection = false;
    std::string line;
    while (std::getline(in, line))
    {
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line.front() == '[')
        {
            const auto close = line.find(']');
            inSection = close != std::string::npos && Lower(Trim(line.substr(1, close - 1))) == "spdlog";
            continue;
        }
        const auto equals = line.find('=');
        if (!inSection || equals == std::string::npos)
            continue;
        const std::string key = Lower(Trim(line.substr(0, equals)));
        const int value = ProfileInt(Trim(line.substr(equals + 1)));
        if (key == "logto")
            config.logTo = value;
        else if (key == "loglevel")
            config.level = value;
        else if (key == "flushinterval")
            config.flushInterval = value;
    }
    if (config.level < 0 || config.level > 5)
        config.level = 2;
    return config;
}

std::string LogFilePath(const std::string& documentsFolder)
{
    if (documentsFolder.empty())
        return "./Log/trelink.log";
    return documentsFolder + "/FlorventLog/Trelink.log";
}

const std::shared_ptr<spdlog::logger>& GetLogger()
{
    // Never destroyed: threads that end during process exit may still log.
    static const auto* logger = new std::shared_ptr<spdlog::logger>(MakeLogger());
    return *logger;
}

}  // namespace trlk
