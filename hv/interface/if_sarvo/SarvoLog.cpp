/*
 * Formats the plug-in's texts, sends them to standard error or a log file, and gives elapsed
 * seconds from a steady clock or a replacement function. An atomic flag picks the sink, and a
 * mutex guards the file's path and writes. The clock base and source are atomics, so reading the
 * time takes no mutex.
 */
#include "hv/interface/if_sarvo/SarvoLog.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace
{

std::mutex gLogFileMutex;
std::string gLogFilePath;
std::atomic_bool gLogToFile{false};

// Read by the platform's threads while Init may set it: kept as an atomic tick count.
std::atomic<std::chrono::steady_clock::rep> gClockBase{std::chrono::steady_clock::now().time_since_epoch().count()};
std::atomic<double (*)()> gClockSource{nullptr};

}  // namespace

void DebugOutput(const char* text)
{
    std::fputs(text, stderr);
}

void AppendToLogFile(const char* text)
{
    std::lock_guard<std::mutex> lock(gLogFileMutex);
    // Opened and closed for each text, so nothing waits in a stdio buffer between calls.
    FILE* file = std::fopen(gLogFilePath.c_str(), "ab");
    if (file == nullptr)
    {
        return;
    }
    std::fputs(text, file);
    std::fclose(file);
}

void PrintMessage(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (gLogToFile)
    {
        AppendToLogFile(text);
    }
    else
    {
        DebugOutput(text);
    }
}

void SarvoLog_Start(const std::string& path)
{
    {
        std::lock_guard<std::mutex> lock(gLogFileMutex);
        gLogFilePath = path;
        if (FILE* file = std::fopen(path.c_str(), "wb"))
        {
            std::fputs("KX7 Log started\n", file);
            std::fclose(file);
        }
    }
    // Set last, so a thread that sees the flag finds the path in place; it is set even when the
    // file could not be opened.
    gLogToFile = true;
}

void SarvoClock_Start()
{
    gClockBase = std::chrono::steady_clock::now().time_since_epoch().count();
}

double SarvoClock_Seconds()
{
    // Loaded once, so the pointer tested is the one called even if another thread resets it.
    if (double (*source)() = gClockSource.load())
    {
        return source();
    }
    const std::chrono::steady_clock::duration since(std::chrono::steady_clock::now().time_since_epoch().count() -
                                                    gClockBase.load());
    return std::chrono::duration<double>(since).count();
}

void SarvoClock_SetSource(double (*source)())
{
    gClockSource = source;
}
