#pragma once
// Points the engine log at a file in a scratch folder for the time of a test, and reads what was written.
// Start from SetUp (or the test), Stop from TearDown; Stop (or the end of the capture) sends the log back
// to "/dev/null", where the tests keep it between cases.

#include "engine/core/Log.h"

#include "tests/support/Scratch.h"

#include <optional>
#include <string>

class LogCapture
{
public:
    LogCapture() = default;
    ~LogCapture() { Stop(); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    void Start()
    {
        Stop();
        mDir.emplace("zel_log_");
        mPath = mDir->File("default.log");
        gLog.Open(mPath.c_str());
    }
    void Stop()
    {
        if (!mDir)
            return;
        gLog.Open("/dev/null");
        mDir.reset();
        mPath.clear();
    }

    // The log file (empty while stopped).
    const std::string& Path() const { return mPath; }
    std::string Text() const { return ReadWholeFile(mPath); }
    bool Has(const std::string& text) const { return Text().find(text) != std::string::npos; }

private:
    std::optional<ScratchDir> mDir;
    std::string mPath;
};

// Takes the engine log's pieces through its filter while the log writes to "/dev/null": for the cases where
// no file can be written (a full disc), the log's own included. One at a time.
class LogPieces
{
public:
    LogPieces()
    {
        Text().clear();
        gLog.Open("/dev/null");
        gLog.SetFilter(Take);
    }
    ~LogPieces() { gLog.SetFilter(nullptr); }
    LogPieces(const LogPieces&) = delete;
    LogPieces& operator=(const LogPieces&) = delete;

    static std::string& Text()
    {
        static std::string text;
        return text;
    }
    static bool Has(const std::string& text) { return Text().find(text) != std::string::npos; }
    static void Clear() { Text().clear(); }

private:
    static void Take(Zek::CStrL& piece) { Text().append(piece.GetBuffer(), static_cast<size_t>(piece.Length())); }
};
