#pragma once
// The operator's contract of the game service (docs/service-contract.md), for the cases that hold it against the
// game: its text, read from the source tree (ZEL_SOURCE_DIR).

#include <fstream>
#include <sstream>
#include <string>

inline std::string ServiceContract_Read()
{
    std::ifstream in(std::string(ZEL_SOURCE_DIR) + "/docs/service-contract.md");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
