#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace updatertest {

inline std::string Contents(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The bytes make_archives.py writes for its pattern: byte i is i * 7 % 251,
// so no block repeats the one before it.
inline std::string Pattern(std::size_t length)
{
    std::string text(length, '\0');
    for (std::size_t i = 0; i < length; ++i)
        text[i] = static_cast<char>(i * 7 % 251);
    return text;
}

}  // namespace updatertest
