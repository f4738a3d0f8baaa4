#pragma once
// What the build makes for the tests to use: the game in the run folder, the web process's extension, the test
// programs, the generated documents and courses. Under the README's test command every one of them is there,
// so a case that needs one and finds it missing fails and names it; it never skips itself as though the
// machine could not give it (a skip is for a display, a privilege or a limit the machine lacks).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// Success when the build's file is at path; a failure that names it otherwise.
inline ::testing::AssertionResult Built(const std::string& path)
{
    if (std::filesystem::exists(path))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << path << " is missing: the build makes it (./zel build) for this case";
}
