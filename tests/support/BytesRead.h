#pragma once
// How much this process has read from files so far, for cases that judge what a step read.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

// The bytes read so far (Linux's "rchar").
inline int64_t BytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string line;
    while (std::getline(io, line))
        if (line.rfind("rchar:", 0) == 0)
            return std::atoll(line.c_str() + 6);
    return 0;
}
