// Trelink's one logger: a rotating log file or the console, chosen by "./logconfig.ini".
#pragma once

#include <memory>
#include <string>

// Declared only: spdlog (with fmt under it) is a heavy header, and the configuration readers below need
// none of it. The sources that write to the logger include <spdlog/spdlog.h> themselves.
namespace spdlog
{
class logger;
}

namespace trlk
{

// Values of section "SPDLOG" of the configuration file; a missing file or key keeps the default.
struct LogConfig
{
    int logTo = 0;          // "logto": 0 rotating file, anything else the console
    int level = 2;          // "logLevel" mapped: 0 trace .. 5 critical, anything else 2 (info)
    int flushInterval = 5;  // "flushinterval": seconds between periodic flushes
};

LogConfig ReadLogConfig(const std::string& path);

// The file the rotating logger writes: under the Documents folder, or "./Log/trelink.log" without one.
std::string LogFilePath(const std::string& documentsFolder);

// Built on the first call (thread-safe) and kept until the process ends.
const std::shared_ptr<spdlog::logger>& GetLogger();

}  // namespace trlk
