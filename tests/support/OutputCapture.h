#pragma once
// Sends the process's standard output (or its standard error) into a file of a scratch folder for the time
// of a test, so that a test can wait for a line that a thread of the code under test prints (Wait) rather
// than for a time. Stop, or the end of the capture, puts the old stream back and repeats there what was
// captured, so that a failing test's output, the test framework's own messages included, is not lost.
// Header-only and free of the engine, like Scratch.h.

#include "tests/support/Scratch.h"
#include "tests/support/Wait.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

class OutputCapture
{
public:
    explicit OutputCapture(FILE* stream = stdout)
        : mStream(stream), mFd(fileno(stream)), mDir("zel_output_"), mPath(mDir.File("output.txt"))
    {
        std::fflush(mStream);
        mSaved = dup(mFd);
        const int fd = open(mPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (mSaved < 0 || fd < 0 || dup2(fd, mFd) < 0)
            ADD_FAILURE() << "the output cannot be captured into " << mPath;
        if (fd >= 0)
            close(fd);
    }
    ~OutputCapture() { Stop(); }
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    // What was printed so far (empty once stopped).
    std::string Text()
    {
        if (mSaved < 0)
            return std::string();
        std::fflush(mStream);
        return ReadWholeFile(mPath);
    }
    bool Has(const std::string& text) { return Text().find(text) != std::string::npos; }
    // How often the text was printed so far.
    size_t Count(const std::string& text)
    {
        const std::string all = Text();
        size_t n = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size()))
            ++n;
        return n;
    }
    // Waits until the text has been printed at least `times` times.
    bool Wait(const std::string& text, std::chrono::milliseconds timeout, size_t times = 1)
    {
        return WaitFor([&] { return Count(text) >= times; }, timeout);
    }

    // Ends the capture and returns everything captured.
    std::string Stop()
    {
        if (mSaved < 0)
            return std::string();
        const std::string text = Text();
        dup2(mSaved, mFd);
        close(mSaved);
        mSaved = -1;
        std::fwrite(text.data(), 1, text.size(), mStream);
        std::fflush(mStream);
        return text;
    }

private:
    FILE* mStream;
    int mFd;
    ScratchDir mDir;
    std::string mPath;
    int mSaved = -1;
};
