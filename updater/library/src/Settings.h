#pragma once

#include <string>

namespace renewick {

// A key of section Corvex of Zarno.INI (at most 399 characters); empty when
// missing.
std::string ReadSetting(const char* key);

// The directory and the name with one '/' between them.
std::string JoinPath(const std::string& directory, const std::string& name);

}  // namespace renewick
