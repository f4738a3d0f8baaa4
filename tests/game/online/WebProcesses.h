#pragma once
// The HTML engine's processes that the test program started, at any depth below it, by the name the kernel
// keeps for them (15 characters at most): its web processes ("WPEWebProcess"), which the tests that kill a
// page's process find here, and its network processes ("WPENetworkProce").

#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

inline std::vector<pid_t> WebProcesses(const std::string& kind = "WPEWebProcess")
{
    std::vector<std::pair<pid_t, pid_t>> all;  // pid, parent
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator("/proc", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
    {
        const pid_t pid = pid_t(std::atoi(it->path().filename().c_str()));
        if (pid <= 0)
            continue;
        std::ifstream stat(it->path() / "stat");
        std::string line;
        std::getline(stat, line);
        // "pid (name) state parent ...": the name may hold blanks and brackets of its own.
        const size_t close = line.rfind(')');
        if (close == std::string::npos || close + 2 >= line.size())
            continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        all.push_back({pid, parent});
    }
    std::vector<pid_t> below{getpid()}, found;
    for (size_t i = 0; i < below.size(); ++i)
        for (const auto& [pid, parent] : all)
            if (parent == below[i])
            {
                below.push_back(pid);
                std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
                std::string name;
                std::getline(comm, name);
                if (name == kind)
                    found.push_back(pid);
            }
    return found;
}
