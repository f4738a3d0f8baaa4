#include "engine/core/ContentCheck.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

const char* const kContentManifest = "content.manifest";

bool Content_Check(const char* manifest, Zek::CStrL& why)
{
    std::ifstream list(manifest, std::ios::binary);
    if (!list)
    {
        why.Format("The list of the game's content '%s' is missing: the program's folder is incomplete", manifest);
        return false;
    }
    long long listed = 0;
    for (std::string line; std::getline(list, line);)
    {
        long long count = -1;
        char tail = 0;
        if (std::sscanf(line.c_str(), "end %lld%c", &count, &tail) == 1)
        {
            if (count == listed)
                return true;
            break;
        }
        const size_t blank = line.find(' ');
        long long size = -1;
        if (blank == std::string::npos || blank == 0 || std::sscanf(line.c_str(), "%lld", &size) != 1 || size < 0 ||
            blank + 1 >= line.size())
            break;
        const std::string path = line.substr(blank + 1);
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::status(path, error);
        if (error || !std::filesystem::is_regular_file(status))
        {
            why.Format("The game's content is incomplete: '%s' is missing", path.c_str());
            return false;
        }
        const auto actual = std::filesystem::file_size(path, error);
        if (error || static_cast<long long>(actual) != size)
        {
            why.Format("The game's content is incomplete: '%s' holds %lld bytes of %lld", path.c_str(),
                       error ? 0LL : static_cast<long long>(actual), size);
            return false;
        }
        ++listed;
    }
    why.Format("The list of the game's content '%s' is damaged: the program's folder is incomplete", manifest);
    return false;
}
