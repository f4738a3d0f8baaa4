#include "engine/core/ContentCheck.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

const char* const kContentManifest = "content.manifest";

namespace
{

// A count or a size: digits only, the whole of the text, no sign, no blank.
bool ReadWholeNumber(const std::string& text, long long& number)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size();
}

// A path the list may name: from the run folder, into one of its folders, every part a name of its own (no root,
// no "." or "..", no empty part).
bool IsContentPath(const std::string& path)
{
    const std::filesystem::path listed(path);
    if (path.empty() || listed.has_root_path())
        return false;
    int parts = 0;
    for (const std::filesystem::path& part : listed)
    {
        if (part.empty() || part == "." || part == "..")
            return false;
        ++parts;
    }
    return parts >= 2 && path.back() != '/' && path.find("//") == std::string::npos;
}

// Whether the file, links followed, lies inside the folder of the run folder its path starts in (that folder may
// itself be a link, as the build lays the engine's content out).
bool StaysInItsFolder(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path root = std::filesystem::canonical(*std::filesystem::path(path).begin(), error);
    if (error)
        return false;
    const std::filesystem::path file = std::filesystem::canonical(path, error);
    if (error)
        return false;
    const std::filesystem::path inside = file.lexically_relative(root);
    return !inside.empty() && *inside.begin() != ".." && *inside.begin() != ".";
}

}  // namespace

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
        if (line.rfind("end ", 0) == 0 && ReadWholeNumber(line.substr(4), count))
        {
            // The last line: it counts the lines before it, and nothing follows it. A list of nothing is none.
            if (count == listed && listed > 0 && list.peek() == std::ifstream::traits_type::eof())
                return true;
            break;
        }
        const size_t blank = line.find(' ');
        long long size = -1;
        if (blank == std::string::npos || !ReadWholeNumber(line.substr(0, blank), size))
            break;
        const std::string path = line.substr(blank + 1);
        if (!IsContentPath(path))
        {
            why.Format("The list of the game's content '%s' is damaged: '%s' is no file of the game's content",
                       manifest, path.c_str());
            return false;
        }
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::status(path, error);
        if (!std::filesystem::exists(status))
        {
            why.Format("The game's content is incomplete: '%s' is missing", path.c_str());
            return false;
        }
        if (!std::filesystem::is_regular_file(status))
        {
            why.Format("The game's content is incomplete: '%s' is not a file", path.c_str());
            return false;
        }
        if (!StaysInItsFolder(path))
        {
            why.Format("The game's content is damaged: '%s' leads outside the game's content", path.c_str());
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
