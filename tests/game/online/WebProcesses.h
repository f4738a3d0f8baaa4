#pragma once
// The HTML engine's processes that the test program started, at any depth below it, by the name the kernel
// keeps for them (15 characters at most): its web processes ("WPEWebProcess"), which the tests that kill a
// page's process find here, and its network processes ("WPENetworkProce"); and what the program holds: its
// open descriptors and its threads.

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// The processes below the test program (or below root), every one when kind is empty.
inline std::vector<pid_t> WebProcesses(const std::string& kind = "WPEWebProcess", pid_t root = getpid())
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
    std::vector<pid_t> below{root}, found;
    for (size_t i = 0; i < below.size(); ++i)
        for (const auto& [pid, parent] : all)
            if (parent == below[i])
            {
                below.push_back(pid);
                std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
                std::string name;
                std::getline(comm, name);
                if (kind.empty() || name == kind)
                    found.push_back(pid);
            }
    return found;
}

// The socket inodes of the TCP connections whose own end is at one of ports (a test's servers' ends).
inline std::set<std::string> SocketsAtPorts(const std::vector<int>& ports)
{
    std::set<std::string> inodes;
    for (const char* table : {"/proc/self/net/tcp", "/proc/self/net/tcp6"})
    {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // the header
        while (std::getline(in, line))
        {
            // "sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode ..."
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            const size_t colon = local.rfind(':');
            if (colon == std::string::npos)
                continue;
            const int port = int(std::strtol(local.c_str() + colon + 1, nullptr, 16));
            if (std::find(ports.begin(), ports.end(), port) != ports.end())
                inodes.insert("socket:[" + inode + "]");
        }
    }
    return inodes;
}

// The program's open descriptors, less the ends of its own servers' connections at serverPorts.
inline int OpenDescriptors(const std::vector<int>& serverPorts = {})
{
    const std::set<std::string> servers = SocketsAtPorts(serverPorts);
    int n = 0;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
    {
        std::error_code unreadable;
        const std::string target = std::filesystem::read_symlink(it->path(), unreadable).string();
        n += servers.count(target) ? 0 : 1;
    }
    return n;
}

// The program's threads, less those named except (a test's servers' threads).
inline int Threads(const std::string& except = "")
{
    int n = 0;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
    {
        std::ifstream comm(it->path() / "comm");
        std::string name;
        std::getline(comm, name);
        n += !except.empty() && name == except ? 0 : 1;
    }
    return n;
}
